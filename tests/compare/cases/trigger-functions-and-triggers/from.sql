create table voucher (id integer primary key, no text not null, amount numeric not null, updated_at timestamp);
create table voucher_log (voucher_id integer, amount numeric);
insert into voucher values (1, 'PT001', 100, null), (2, 'PT002', 250.5, '2024-01-02 03:04:05');
insert into voucher_log values (1, 100);

create function touch() returns trigger language plpgsql as $$
begin
    new.updated_at := now();
    return new;
end $$;
create trigger voucher_touch before update on voucher for each row execute function touch();

create function log_amount() returns trigger language plpgsql as $$
begin
    insert into voucher_log values (new.id, new.amount);
    return new;
end $$;
create trigger voucher_audit after insert on voucher for each row execute function log_amount();

-- Only here: dropped with its function.
create function shout() returns trigger language plpgsql as $$ begin raise notice 'x'; return new; end $$;
create trigger voucher_shout after delete on voucher for each row execute function shout();

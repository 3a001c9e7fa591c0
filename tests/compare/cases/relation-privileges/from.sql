do $$ begin create role qav_func_clerk; exception when duplicate_object then null; end $$;
do $$ begin create role qav_func_auditor; exception when duplicate_object then null; end $$;
create table customer (id serial primary key, name text not null);
create view customer_names as select id, name from customer;
insert into customer (name) values ('Công ty A'), ('Công ty B');
grant select, insert, delete on customer to qav_func_clerk;
grant select on customer to qav_func_auditor;
grant select on customer_names to public;

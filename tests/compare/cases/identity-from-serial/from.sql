-- serial columns in the customer database that the reference makes identity columns: the
-- identity's new sequence must start past the rows, as the serial's did.
create table public.phieu_thu (id serial primary key, so text not null);
create table public.nhat_ky (id bigserial primary key, noi_dung text);
insert into public.phieu_thu (so) values ('PT001'), ('PT002'), ('PT003');
insert into public.nhat_ky (noi_dung) values ('Đăng nhập'), ('Ghi sổ'), ('Khóa sổ'), ('Đăng xuất');
